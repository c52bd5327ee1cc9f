# The offline cache's name follows what the page's files hold: the same files give
# the same name, a change to any one of them a new one.
#   cmake -DSITE=<built site> -DTEMPLATE=<sw.js source> -DSCRIPT=<NameCache.cmake> -P CacheNameTest.cmake
cmake_minimum_required(VERSION 3.25)
set(work "${CMAKE_CURRENT_BINARY_DIR}/cache-name-test")
file(REMOVE_RECURSE "${work}")
file(COPY "${SITE}/" DESTINATION "${work}")

function(cache_name out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSITE=${work} -DTEMPLATE=${TEMPLATE} -DVERSION=9.9.9 -P ${SCRIPT}
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "naming the cache failed")
  endif()
  file(STRINGS "${work}/sw.js" line REGEX "^const cacheName = ")
  set(${out} "${line}" PARENT_SCOPE)
endfunction()

cache_name(first)
cache_name(again)
file(APPEND "${work}/app.js" "\n")
cache_name(changed)
file(REMOVE_RECURSE "${work}")

if(NOT first MATCHES "^const cacheName = \"vossik-9\\.9\\.9-[0-9a-f]+\"")
  message(FATAL_ERROR "unexpected cache name: ${first}")
endif()
if(NOT first STREQUAL again)
  message(FATAL_ERROR "the same files gave two names: ${first} / ${again}")
endif()
if(first STREQUAL changed)
  message(FATAL_ERROR "a changed app.js kept the name ${first}")
endif()
