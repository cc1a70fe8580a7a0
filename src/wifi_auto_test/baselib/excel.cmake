# Spreadsheet access: the Excel wrapper over our own BIFF8 (.xls) engine. QtCore only.
add_library(tav_excel STATIC
  ${CMAKE_CURRENT_LIST_DIR}/Excel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls/cfb.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls/workbook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xls/builder.cpp
)
target_include_directories(tav_excel PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(tav_excel PUBLIC tav_baselib Qt5::Core)
