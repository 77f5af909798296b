kestrel_bench(journal_bench LINKS kestrel_replay)
target_compile_definitions(journal_bench PRIVATE
  KESTREL_BENCH_REPLAY="${CMAKE_CURRENT_SOURCE_DIR}/replay")
