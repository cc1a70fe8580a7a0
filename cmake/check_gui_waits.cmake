# Fails when code on the window's road to the DUT waits in a nested event loop: the console, the
# shell, every window folder (src/*/ui) and the DUT session must hand work to the session and
# take its outcome as a callback, never spin QEventLoop or processEvents while the DUT answers,
# nor bring back the cooperative busy guard that the session replaced.
#   cmake -DSRC=<src folder> -P check_gui_waits.cmake
if(NOT SRC)
  message(FATAL_ERROR "check_gui_waits: give -DSRC=<src folder>")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false
     "${SRC}/console/*.cpp" "${SRC}/console/*.h"
     "${SRC}/shell/*.cpp" "${SRC}/shell/*.h"
     "${SRC}/connection/*.cpp" "${SRC}/connection/*.h"
     "${SRC}/*/ui/*.cpp" "${SRC}/*/ui/*.h")
if(NOT files)
  message(FATAL_ERROR "check_gui_waits: no sources under ${SRC}")
endif()
set(found "")
foreach(f IN LISTS files)
  file(STRINGS "${f}" lines REGEX "QEventLoop|processEvents|DutBusy")
  foreach(l IN LISTS lines)
    string(STRIP "${l}" s)
    # A comment may name them (to say why they are not used).
    if(NOT s MATCHES "^//")
      file(RELATIVE_PATH rel "${SRC}" "${f}")
      string(APPEND found "\n  src/${rel}: ${s}")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "a nested wait on the window's road to the DUT (submit a session job instead):${found}")
endif()
list(LENGTH files n)
message(STATUS "check_gui_waits: ${n} files, no nested waits")
