if(TARGET vesk-game-server)
  add_executable(bench_server_load ${CMAKE_CURRENT_LIST_DIR}/bench_server_load.cpp)
  target_include_directories(bench_server_load PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(bench_server_load PRIVATE PkgConfig::HTTPLIB vesk_json Threads::Threads)
  target_compile_definitions(bench_server_load PRIVATE
    VESK_GAME_SERVER_BIN="$<TARGET_FILE:vesk-game-server>")
  add_dependencies(bench_server_load vesk-game-server)
endif()
