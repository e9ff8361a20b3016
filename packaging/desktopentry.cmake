# Writes the desktop entry while the game is installed, once the prefix is
# known, so that its Exec names the launcher by its full path. A path with a
# character the Desktop Entry Specification reserves is quoted as it asks.
# Set before: rukatoDesktopTemplate, rukatoDesktopEntry, rukatoAppId (the
# window's class) and rukatoLauncher (the launcher's path: absolute, or
# below the prefix).
if(IS_ABSOLUTE "${rukatoLauncher}")
  set(launcherPath "${rukatoLauncher}")
else()
  set(launcherPath "${CMAKE_INSTALL_PREFIX}/${rukatoLauncher}")
endif()
if(launcherPath MATCHES "[\n\r]")
  message(FATAL_ERROR "A desktop entry cannot name a launcher whose path holds a line break: ${launcherPath}")
endif()
# % begins a field code; %% is a percent sign.
string(REPLACE "%" "%%" launcherCommand "${launcherPath}")
if(launcherCommand MATCHES "[ \t\"'\\\\<>~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" launcherCommand "${launcherCommand}")
  set(launcherCommand "\"${launcherCommand}\"")
endif()
# A value of the file escapes its backslashes once more.
string(REPLACE "\\" "\\\\" launcherCommand "${launcherCommand}")
string(REPLACE "\t" "\\t" launcherCommand "${launcherCommand}")
configure_file("${rukatoDesktopTemplate}" "${rukatoDesktopEntry}" @ONLY)
