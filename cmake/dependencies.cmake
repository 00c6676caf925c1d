# Third-party libraries, all from Debian packages.
#
# The Windows cross build must not see /usr/include (it breaks the MinGW
# headers), so header-only libraries are copied into a private folder of the
# build tree and used from there on both platforms.

function(vesk_header_only_library target)
  set(dir ${CMAKE_BINARY_DIR}/third_party/${target})
  foreach(path IN LISTS ARGN)
    file(COPY /usr/include/${path} DESTINATION ${dir})
  endforeach()
  add_library(${target} INTERFACE)
  target_include_directories(${target} SYSTEM INTERFACE ${dir})
endfunction()

vesk_header_only_library(vesk_json nlohmann)
find_package(Threads REQUIRED)

if(WIN32)
  # GoogleTest built from Debian's sources with the cross compiler.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(WEBKIT_PAGE_PROCESS REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  pkg_check_modules(APPINDICATOR REQUIRED IMPORTED_TARGET ayatana-appindicator3-0.1)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11 xrandr xext)
  pkg_check_modules(XDAMAGE REQUIRED IMPORTED_TARGET xdamage xfixes)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
  pkg_check_modules(SQLITE REQUIRED IMPORTED_TARGET sqlite3)
  # The game server's text rules: Unicode's character classes and scripts.
  pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
  # The game server's store for several processes; its tests start a cluster.
  pkg_check_modules(PQ REQUIRED IMPORTED_TARGET libpq)
  pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
  pkg_check_modules(OPENSSL REQUIRED IMPORTED_TARGET openssl)
  # Debian ships cpp-httplib as a compiled library (Linux only); the HTTP
  # servers are therefore not part of the Windows cross build.
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  # The game server's HTTP layer: Boost.Beast on Boost.Asio, headers only.
  find_package(Boost 1.81 REQUIRED CONFIG COMPONENTS headers)
endif()
