# Lays the shipped runtime files (data/<dir>/...) beside the executables without undoing what a
# user changed there. Run by the tav_runtime_data target at every build:
#   cmake -DSRC=<data folder> -DDEST=<runtime folder> -DDIRS=config,help,... -P lay_runtime_data.cmake
#
# <DEST>/.tav_shipped_files lists, per file, the hash of the version last laid there. A file is
# copied when it is missing, or when it is still exactly that shipped version and the project
# has changed it since. A file whose contents differ from what was shipped is the user's and
# stays; the project's newer version is then only announced. To get the shipped version back,
# delete the file: the next build (or scripts/run-console.sh) lays it again.
cmake_minimum_required(VERSION 3.16)

set(manifest "${DEST}/.tav_shipped_files")
set(known)
if(EXISTS "${manifest}")
  file(STRINGS "${manifest}" lines)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "^([0-9a-f]+) (.+)$" m "${line}")
    if(m)
      string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_2}" id)
      set("shipped_${id}" "${CMAKE_MATCH_1}")
      list(APPEND known "${CMAKE_MATCH_2}")
    endif()
  endforeach()
endif()

# Copies by content: file(COPY) skips a file whose time stamp matches, and a file the project
# changed within the same second as the last laying would keep its old contents.
function(lay_file rel)
  configure_file("${SRC}/${rel}" "${DEST}/${rel}" COPYONLY)
endfunction()

set(out "")
string(REPLACE "," ";" dirs "${DIRS}")
foreach(d IN LISTS dirs)
  file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/${d}/*")
  list(SORT files)
  foreach(rel IN LISTS files)
    string(MAKE_C_IDENTIFIER "${rel}" id)
    file(SHA256 "${SRC}/${rel}" src_hash)
    set(record "${src_hash}")
    if(NOT EXISTS "${DEST}/${rel}")
      lay_file("${rel}")
    else()
      file(SHA256 "${DEST}/${rel}" dest_hash)
      if(NOT dest_hash STREQUAL src_hash)
        if(DEFINED "shipped_${id}" AND dest_hash STREQUAL "${shipped_${id}}")
          # Untouched since it was laid: the project's new version replaces it.
          lay_file("${rel}")
        else()
          # The user's edit stays; the record keeps naming the version that was shipped.
          if(DEFINED "shipped_${id}")
            set(record "${shipped_${id}}")
            if(NOT "${shipped_${id}}" STREQUAL src_hash)
              message(STATUS "Kept your edited ${rel}; the shipped version changed (data/${rel}; delete yours to get it)")
            endif()
          endif()
        endif()
      endif()
    endif()
    string(APPEND out "${record} ${rel}\n")
  endforeach()
endforeach()

# Written whole and then moved over the old list, so an interrupted build leaves the old one.
file(WRITE "${manifest}.tmp" "${out}")
file(RENAME "${manifest}.tmp" "${manifest}")
