# Image rows and the combiner (QtCore only): used by the download tool window and by scripts.
add_library(tav_bin_combine STATIC
  ${CMAKE_CURRENT_LIST_DIR}/bin_combine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bin_combine.h)
target_include_directories(tav_bin_combine PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tav_bin_combine PUBLIC Qt5::Core tav_baselib)
