# Logger and configuration reader tests (QtCore only).
tav_add_test(tst_userlog SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_userlog.cpp LIBS tav_baselib Threads::Threads TIMEOUT 120)
tav_add_test(tst_config_txt SOURCES ${CMAKE_CURRENT_LIST_DIR}/tst_config_txt.cpp LIBS tav_baselib TIMEOUT 120)
