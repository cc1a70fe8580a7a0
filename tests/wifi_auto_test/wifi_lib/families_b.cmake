# Certification, calibration, band, network and reference-receiver commands (included by
# CMakeLists.txt of this folder).
if(TARGET tav_link)
  # Command lines and answer parsing against a recording channel.
  tav_add_test(tst_wifi_cert
    SOURCES tst_wifi_cert.cpp recording_chn.h
    LIBS tav_wifi_lib tav_link)
  target_include_directories(tst_wifi_cert PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  tav_add_test(tst_wifi_b_commands
    SOURCES tst_wifi_b_commands.cpp recording_chn.h
    LIBS tav_wifi_lib tav_link)
  target_include_directories(tst_wifi_b_commands PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

  # Limits and flash reads through the real channel, a pty and the DUT simulator.
  if(TARGET tav_dutsim)
    tav_add_test(tst_wifi_cert_sim
      SOURCES tst_wifi_cert_sim.cpp
      LIBS tav_wifi_lib tav_link tav_dutsim
      TIMEOUT 120)
  endif()
endif()
