# The download tool window and its form (Qt Widgets); the rows and the combiner come from the
# GUI-free core.
add_library(tav_download_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/TavDownloadTool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TavDownloadTool.h
  ${CMAKE_CURRENT_LIST_DIR}/forms/Ui_DownloadTool.cpp
  ${CMAKE_CURRENT_LIST_DIR}/forms/Ui_DownloadTool.h)
target_include_directories(tav_download_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tav_download_ui PUBLIC
  Qt5::Widgets Qt5::Gui Qt5::Core Qt5::SerialPort
  tav_bin_combine tav_download tav_widgets tav_link tav_baselib)
