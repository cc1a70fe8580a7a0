# The download tool window: its form and widgets, and the window against a simulated device.
tav_add_test(tst_download_form SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_download_form.cpp
  LIBS tav_download_ui TIMEOUT 60)
tav_add_test(tst_download_tool SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_download_tool.cpp
  LIBS tav_download_ui tav_dutsim TIMEOUT 120)
tav_add_test(tst_download_tool_run SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_download_tool_run.cpp
  LIBS tav_download_ui tav_dutsim TIMEOUT 240)
