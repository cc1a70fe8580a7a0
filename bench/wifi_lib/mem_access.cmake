# Register round trips, block reads/writes and the noise check through the real channel,
# a pty and the DUT simulator.
if(TARGET tav_wifi_lib AND TARGET tav_link AND TARGET tav_dutsim)
  tav_add_bench(bench_mem_access
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/bench_mem_access.cpp
    LIBS tav_wifi_lib tav_link tav_dutsim Qt5::Core)
endif()
