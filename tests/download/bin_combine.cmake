tav_add_test(tst_bin_combine SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_bin_combine.cpp
  LIBS tav_bin_combine TIMEOUT 60)
