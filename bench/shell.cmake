#   tools/with-desktop.sh build/linux/bench/shell_bench
add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp
                           ${CMAKE_CURRENT_LIST_DIR}/process_memory.cpp)
target_link_libraries(shell_bench PRIVATE vesk_shell vesk_embedded_assets vesk_brotli_stream)
