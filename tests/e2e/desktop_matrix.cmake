# The desktop matrix: the same journey under each window manager that starts
# here, each in a desktop session of its own with three monitors, each on an
# output of its own as on a streamer's desk: the pet on the primary 2560x1440
# one, with a panel along its bottom; a 1920x1080 one left of it (the bottoms
# in line), and a 320x200 one above that. One app start each; arguments after
# the desktop's options go to the journey.
set(vesk_matrix_monitors 2560x1440+1920+0,1920x1080+0+360,320x200+0+0)
function(vesk_add_desktop_journey name with_desktop_options)
  separate_arguments(options UNIX_COMMAND "${with_desktop_options}")
  add_test(NAME e2e_desktop_matrix_${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tools/with-desktop.sh ${options}
                   --outputs ${vesk_matrix_monitors}
                   ${vesk_e2e_python} ${CMAKE_CURRENT_SOURCE_DIR}/desktop_matrix_journey.py
                   $<TARGET_FILE:vesk-lumo-lumo> $<TARGET_FILE:vesk-game-server> $<TARGET_FILE:e2e_window>
                   $<TARGET_FILE:place_probe> $<TARGET_FILE:black_block_probe> ${ARGN})
  set_tests_properties(e2e_desktop_matrix_${name} PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 240)
endfunction()
vesk_add_desktop_journey(openbox "--wm openbox")
vesk_add_desktop_journey(openbox_picom "--wm openbox --compositor picom")
vesk_add_desktop_journey(xfwm4_xfce4_panel "--wm xfwm4 --panel xfce4-panel")
vesk_add_desktop_journey(kwin_xfce4_panel "--wm kwin --panel xfce4-panel")
vesk_add_desktop_journey(fluxbox_toolbar_no_compositor "--wm fluxbox --panel toolbar --no-compositor")
vesk_add_desktop_journey(icewm_taskbar_no_compositor "--wm icewm --panel taskbar --no-compositor")
vesk_add_desktop_journey(i3_i3bar "--wm i3 --panel i3bar")
vesk_add_desktop_journey(marco "--wm marco")
vesk_add_desktop_journey(mutter "--wm mutter")
# Tiling window managers decide once, when they take a window in, whether it
# floats; here each reads the overlay only after the app has mapped and placed it.
vesk_add_desktop_journey(i3_i3bar_late_window_manager "--wm i3 --panel i3bar" --late-window-manager)
vesk_add_desktop_journey(bspwm_late_window_manager "--wm bspwm" --late-window-manager)
vesk_add_desktop_journey(herbstluftwm_late_window_manager "--wm herbstluftwm" --late-window-manager)
# icewm read late as well: the overlay's page is then laid out at the window's
# first size before the window manager has placed it, and the overlay still
# fills the small monitor it is moved to.
vesk_add_desktop_journey(icewm_taskbar_no_compositor_late_window_manager
                         "--wm icewm --panel taskbar --no-compositor" --late-window-manager)
# A Wayland session: weston with XWayland, one monitor. The pointer cannot be
# driven there, so this journey checks the place, the pet and the log.
add_test(NAME e2e_wayland_session_overlay_docked_and_says_what_it_cannot_see
         COMMAND ${CMAKE_SOURCE_DIR}/tools/with-desktop.sh --wm weston
                 ${vesk_e2e_python} ${CMAKE_CURRENT_SOURCE_DIR}/wayland_session_journey.py
                 $<TARGET_FILE:vesk-lumo-lumo> $<TARGET_FILE:vesk-game-server>)
set_tests_properties(e2e_wayland_session_overlay_docked_and_says_what_it_cannot_see
                     PROPERTIES LABELS e2e RUN_SERIAL TRUE TIMEOUT 120)
