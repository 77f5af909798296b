# dxflib is the baseline only: the reader does not use it.
find_path(DXFLIB_INCLUDE_DIR dl_dxf.h PATH_SUFFIXES dxflib REQUIRED)
find_library(DXFLIB_LIBRARY NAMES dxflib REQUIRED)
kestrel_bench(dxf_bench LINKS kestrel_sim_dxf ${DXFLIB_LIBRARY} fmt::fmt)
target_include_directories(dxf_bench SYSTEM PRIVATE ${DXFLIB_INCLUDE_DIR})
