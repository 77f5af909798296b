kestrel_bench(dxf_bench LINKS kestrel_sim_dxf)
