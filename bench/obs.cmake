add_executable(bench_obs_server ${CMAKE_CURRENT_LIST_DIR}/bench_obs_server.cpp)
target_link_libraries(bench_obs_server PRIVATE vesk_linux PkgConfig::HTTPLIB)

add_executable(bench_obs_stall ${CMAKE_CURRENT_LIST_DIR}/bench_obs_stall.cpp)
target_link_libraries(bench_obs_stall PRIVATE vesk_linux PkgConfig::HTTPLIB)
target_include_directories(bench_obs_stall PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
