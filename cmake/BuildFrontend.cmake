# Builds the front end with Vite into OUT_DIR and writes the GResource description of its files.
# Called at build time:
#   cmake -DFRONTEND_DIR=... -DOUT_DIR=... -DXML=... [-DPREBUILT=...] -P BuildFrontend.cmake
# With PREBUILT set, that folder is embedded as it is (no Node.js needed).
if(PREBUILT)
  set(dist ${PREBUILT})
else()
  find_program(NPM npm REQUIRED)
  if(NOT EXISTS ${FRONTEND_DIR}/node_modules)
    execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${FRONTEND_DIR}
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "npm ci failed in ${FRONTEND_DIR}")
    endif()
  endif()
  execute_process(COMMAND ${NPM} run build -- --outDir ${OUT_DIR} --emptyOutDir
                  WORKING_DIRECTORY ${FRONTEND_DIR} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The front-end build failed (npm run build in ${FRONTEND_DIR})")
  endif()
  set(dist ${OUT_DIR})
endif()

if(NOT EXISTS ${dist}/index.html)
  message(FATAL_ERROR "No index.html in the built front end ${dist}")
endif()

file(GLOB_RECURSE files RELATIVE ${dist} ${dist}/*)
list(SORT files)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"/com/tavrel/orvanta/frontend\">\n")
foreach(f IN LISTS files)
  if(f MATCHES "\\.(html|js|mjs|css|svg|json|txt|map)$")
    string(APPEND xml "    <file compressed=\"true\">${f}</file>\n")
  else()
    string(APPEND xml "    <file>${f}</file>\n")
  endif()
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${XML}.tmp "${xml}")
file(COPY_FILE ${XML}.tmp ${XML} ONLY_IF_DIFFERENT)
file(REMOVE ${XML}.tmp)
