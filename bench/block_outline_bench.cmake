# kestrel_geometry first: its handlers pull in the form, whose control table needs kestrel_app.
kestrel_bench(block_outline_bench LINKS kestrel_geometry kestrel_app kestrel_sim)
