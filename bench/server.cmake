if(TARGET vesk-game-server)
  # A bare handler on the server's HTTP layer, the baseline of the load bench.
  add_executable(bench_server_bare ${CMAKE_CURRENT_LIST_DIR}/bench_server_bare.cpp)
  target_link_libraries(bench_server_bare PRIVATE vesk_game_server_lib)

  add_executable(bench_server_load ${CMAKE_CURRENT_LIST_DIR}/bench_server_load.cpp)
  target_include_directories(bench_server_load PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(bench_server_load PRIVATE vesk_game_server_lib PkgConfig::HTTPLIB)
  target_compile_definitions(bench_server_load PRIVATE
    VESK_GAME_SERVER_BIN="$<TARGET_FILE:vesk-game-server>"
    VESK_BARE_SERVER_BIN="$<TARGET_FILE:bench_server_bare>"
    VESK_POSTGRES_CLUSTER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/support/postgres_cluster.sh")
  add_dependencies(bench_server_load vesk-game-server bench_server_bare)

  # The most memory one request holds, route by route (held_back_memory.h).
  add_executable(bench_server_request_memory
    ${CMAKE_CURRENT_LIST_DIR}/bench_server_request_memory.cpp)
  target_link_libraries(bench_server_request_memory PRIVATE vesk_game_server_lib)
endif()
