kestrel_bench(replay_bench LINKS kestrel_replay kestrel_sim_dxf fmt::fmt)
