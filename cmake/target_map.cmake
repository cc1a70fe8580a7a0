# CONTRIBUTING.md's layout table is the map of the build: every target CMake knows is named in
# the row of the folder that defines it, and every target the table names exists. The configure
# step writes the targets it knows (name and folder) for the tst_target_map test, which compares
# them with the table, so the map cannot drift from the territory. With each target go the targets of
# ours it links directly, which the same test holds against the layering diagram.

function(_tav_targets_below dir out)
  get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${dir})
  foreach(t ${here})
    # The targets of ours it links directly (Qt and system libraries are left to the GUI check).
    set(ours)
    get_target_property(type ${t} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT type STREQUAL "UTILITY")
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        foreach(l ${libs})
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
          if(l MATCHES "^tav" AND TARGET ${l})
            list(APPEND ours ${l})
          endif()
        endforeach()
      endif()
    endif()
    list(JOIN ours "," ours)
    list(APPEND found "${t}\t${rel}\t${ours}")
  endforeach()
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s ${subs})
    _tav_targets_below(${s} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(tav_write_target_map)
  _tav_targets_below(${PROJECT_SOURCE_DIR} all)
  list(SORT all)
  string(REPLACE ";" "\n" text "${all}")
  file(WRITE ${PROJECT_BINARY_DIR}/cmake_targets.txt "${text}\n")
endfunction()
