# kestrel_geometry first: its handlers are methods of the form, which kestrel_app makes.
kestrel_bench(block_outline_bench LINKS kestrel_geometry kestrel_app kestrel_sim)
