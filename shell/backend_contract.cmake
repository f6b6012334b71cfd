# The backend contract: the headers of shell/ that declare what the portable
# core does not define and every backend must. The portable core
# (shell/*.cpp) compiles on any platform; what these headers declare without
# a definition there comes from the backend's folder (on Linux shell/linux/
# and the toolkit's). Each of these headers says so in its first line (the
# marker below); the build holds the list and the markers to each other.
#
# header               what a backend defines there
set(QUILLON_BACKEND_CONTRACT
  app.h               # App::run, AppHandle::create_window, Builder::build
  app_core.h          # AppCore's construction, the backend:: loop functions
  badge.h             # show_badge(): the launcher entry's count
  bridge_host.h       # the app's and each window's event sources
  command_line.h      # command_line()
  exit_signals.h      # catch_exit_signals()
  installation.h      # bundle_type(), well_known_directory()
  launcher.h          # the launcher plugin: opening URLs outside
  memory_ceiling.h    # usable_memory(), guard_web_processes()
  menu_places.h       # menu bars, the application menu, pop-up menus
  menu_state.h        # redraw_menus_soon()
  page_transport.h    # Host::of: carrying messages between pages and host
  peer_credentials.h  # peer_uid()
  standard_items.h    # perform_standard_item()
  test_loop.h         # the run loop in steps, for the in-process tests
  tray.h              # TrayIcon
  url.h               # Url::parse, by the engine's own parser
  window.h            # Window
)
set(QUILLON_BACKEND_CONTRACT_MARKER
  "// Backend contract (shell/backend_contract.cmake): a backend defines what this header declares.")
