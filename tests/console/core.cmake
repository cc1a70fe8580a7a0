# Console window core: start-up state, selector rules, help menu, serial open/close over a
# simulated DUT. Included by tests/console/CMakeLists.txt.
if(TARGET tav_console AND TARGET tav_dutsim AND TARGET tav_link)
  tav_add_test(tst_console_core
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_console_core.cpp
    LIBS tav_console tav_dutsim
    TIMEOUT 180)
  if(TARGET tav_runtime_data)
    add_dependencies(tst_console_core tav_runtime_data)
  endif()
endif()

# Certification settings end to end: console offscreen, serial link, simulated DUT flash.
if(TARGET tav_console AND TARGET tav_dutsim)
  tav_add_test(tst_console_cert SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_console_cert.cpp
    LIBS tav_console tav_dutsim tav_phy_fixtures TIMEOUT 180)
  add_dependencies(tst_console_cert tav_runtime_data)
endif()
