# Lists every target of this configured build with the folder that defines it
# and what it links, compiles and adds to the include path, as CMake holds
# them, for the floors check (tools/check_includes.py, tools/target_links.py),
# and each CMakeLists.txt the configure read. Written at every configure, one
# line an edge, tab-separated:
#
#   vesk_base	/repo/src/lib/base	links	vesk_json
#   	/repo/src/lib/base	reads	/repo/src/lib/base/CMakeLists.txt
#
# Included at the end of the top-level CMakeLists.txt, once every target exists.

function(vesk_folders_below dir out)
  set(found ${dir})
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    vesk_folders_below(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vesk_write_target_edges file)
  vesk_folders_below(${CMAKE_SOURCE_DIR} folders)
  set(lines "")
  set(targets "")
  foreach(folder IN LISTS folders)
    string(APPEND lines "\t${folder}\treads\t${folder}/CMakeLists.txt\n")
    get_property(defined DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${defined})
  endforeach()
  foreach(target IN LISTS targets)
    get_target_property(folder ${target} SOURCE_DIR)
    get_target_property(type ${target} TYPE)
    string(APPEND lines "${target}\t${folder}\tis\t${type}\n")
    foreach(kind_and_property IN ITEMS
            links=LINK_LIBRARIES links=INTERFACE_LINK_LIBRARIES
            compiles=SOURCES compiles=INTERFACE_SOURCES
            includes=INCLUDE_DIRECTORIES includes=INTERFACE_INCLUDE_DIRECTORIES)
      string(REPLACE "=" ";" kind_and_property ${kind_and_property})
      list(GET kind_and_property 0 kind)
      list(GET kind_and_property 1 property)
      get_target_property(items ${target} ${property})
      if(NOT items)
        continue()
      endif()
      foreach(item IN LISTS items)
        string(APPEND lines "${target}\t${folder}\t${kind}\t${item}\n")
      endforeach()
    endforeach()
  endforeach()
  file(WRITE ${file} "${lines}")
endfunction()

vesk_write_target_edges(${CMAKE_BINARY_DIR}/target-edges.tsv)
