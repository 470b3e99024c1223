# The source layout check, run by ctest (`cmake -DSOURCE_DIR=<repo> -P cmake/CheckLayout.cmake`).
#
# 1. Includes point down only. Each folder of src/ may include its own headers and those of the
#    folders listed beside it here, nothing else of ours. The order, from the ground up:
#      core < platform, database, files < invoke < access < organisation < employees < attendance
#      < leave < reporting, import, backup < app, shell, ipc_driver
# 2. System calls of the platform (POSIX, GLib, GTK and WebKit headers) are made only in
#    src/platform, src/files and src/shell, behind interfaces a Windows build can implement.
#    Headers and sources alike are read: the standard library's own doors to the machine (the
#    environment, the working directory, the wall clock) are platform calls too.
#
# A new folder under src/ gets one line in LAYOUT_FOLDERS and one set(LAYOUT_<folder> …) here.

set(LAYOUT_FOLDERS core platform database files invoke access organisation employees attendance leave
    reporting import backup app shell ipc_driver)

set(LAYOUT_core "")
set(LAYOUT_platform core)
set(LAYOUT_files core platform)
set(LAYOUT_database core platform files)
set(LAYOUT_invoke core platform database files)
set(LAYOUT_access core platform database files invoke)
set(LAYOUT_organisation ${LAYOUT_access} access)
set(LAYOUT_employees ${LAYOUT_organisation} organisation)
set(LAYOUT_attendance ${LAYOUT_employees} employees)
set(LAYOUT_leave ${LAYOUT_attendance} attendance)
set(LAYOUT_reporting ${LAYOUT_leave} leave)
set(LAYOUT_import ${LAYOUT_leave} leave)
set(LAYOUT_backup ${LAYOUT_leave} leave)
set(LAYOUT_app ${LAYOUT_leave} leave reporting import backup)
set(LAYOUT_shell ${LAYOUT_app} app)
set(LAYOUT_ipc_driver ${LAYOUT_app} app)

# Folders that may call the platform directly.
set(LAYOUT_SYSTEM_FOLDERS platform files shell)
# System headers that mean a direct platform call.
set(LAYOUT_SYSTEM_HEADER_REGEX
    "^(unistd|fcntl|poll|signal|dirent|dlfcn|pwd|grp|termios|spawn|sys/[a-z_]+|glib|glib/.*|gio/.*|gtk/.*|gdk/.*|webkit2/.*|jsc/.*|libsoup/.*)\\.h$")
# Calls of the standard library that reach the machine: the environment, the working directory and
# the wall clock with the C library's time-zone breakdowns (read through platform::clock() everywhere
# else, and broken down with date/tz).
set(LAYOUT_SYSTEM_CALL_REGEX
    "(std::|::|[^A-Za-z0-9_:])(getenv|secure_getenv|setenv|unsetenv)[ \t]*\\(|filesystem::(absolute|current_path|canonical|weakly_canonical)[ \t]*\\(|system_clock::now[ \t]*\\(|(std::|::|[^A-Za-z0-9_:.>])(time|gmtime|gmtime_r|localtime|localtime_r|mktime|timegm)[ \t]*\\(")
# Files outside those folders allowed to call the platform, each with its reason.
set(LAYOUT_SYSTEM_EXCEPTIONS
    # The headless driver is itself the Linux command-line front of the core (as src/shell is the
    # window): it reads standard input up to each line's end (poll(2), tee(2), pread(2)), writes its answer lines with
    # write(2) and ignores SIGPIPE; its main loop wakes through a pipe.
    app/headless_driver.cpp
    app/driver_loop.cpp)

set(violations "")
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.cpp")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" folder "${source}")
  list(FIND LAYOUT_FOLDERS "${folder}" known)
  if(known EQUAL -1)
    list(APPEND violations "${source}: folder '${folder}' is not in the layout table (cmake/CheckLayout.cmake)")
    continue()
  endif()
  list(FIND LAYOUT_SYSTEM_FOLDERS "${folder}" system_folder)
  list(FIND LAYOUT_SYSTEM_EXCEPTIONS "${source}" system_excepted)
  if(system_folder EQUAL -1 AND system_excepted EQUAL -1)
    file(STRINGS "${SOURCE_DIR}/src/${source}" system_calls REGEX "${LAYOUT_SYSTEM_CALL_REGEX}")
    foreach(line IN LISTS system_calls)
      if(line MATCHES "^[ \t]*//")
        continue()
      endif()
      string(REGEX MATCH "${LAYOUT_SYSTEM_CALL_REGEX}" call "${line}")
      string(STRIP "${call}" call)
      list(APPEND violations "${source}: calls ${call}...) (only src/platform, src/files and src/shell may reach the machine)")
    endforeach()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS includes)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(target "${CMAKE_MATCH_1}")
      if(NOT target MATCHES "/")
        list(APPEND violations "${source}: include \"${target}\" must name its folder")
        continue()
      endif()
      string(REGEX MATCH "^[^/]+" target_folder "${target}")
      if(target_folder STREQUAL folder)
        continue()
      endif()
      list(FIND LAYOUT_${folder} "${target_folder}" allowed)
      if(allowed EQUAL -1)
        list(APPEND violations "${source}: includes \"${target}\" (${folder} may not include ${target_folder})")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      if(header MATCHES "${LAYOUT_SYSTEM_HEADER_REGEX}")
        list(FIND LAYOUT_SYSTEM_FOLDERS "${folder}" system_allowed)
        list(FIND LAYOUT_SYSTEM_EXCEPTIONS "${source}" excepted)
        if(system_allowed EQUAL -1 AND excepted EQUAL -1)
          list(APPEND violations "${source}: includes the platform header <${header}> (only src/platform, src/files and src/shell may)")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(violations)
  list(LENGTH violations count)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "Source layout: ${count} violation(s):\n  ${text}")
endif()
list(LENGTH sources checked)
message(STATUS "Source layout: ${checked} files checked, includes point down only, no direct platform calls")
