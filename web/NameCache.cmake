# Writes sw.js with a cache name drawn from the page's own files. A page rebuilt with
# a change, even under the same version, gets a new name, so a browser that keeps the
# page offline fetches the new files once and drops the old ones.
#   cmake -DSITE=<site folder> -DTEMPLATE=<sw.js source> -DVERSION=<version> -P NameCache.cmake
cmake_minimum_required(VERSION 3.25)
# Every file of the site but the worker itself, so that no file the page gains can
# be left out of the name.
file(GLOB files RELATIVE "${SITE}" "${SITE}/*")
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(all "")
foreach(file ${files})
  file(SHA256 "${SITE}/${file}" hash)
  string(APPEND all "${file} ${hash}\n")
endforeach()
string(SHA256 digest "${all}")
string(SUBSTRING "${digest}" 0 16 digest)
set(CACHE_NAME "vossik-${VERSION}-${digest}")
configure_file("${TEMPLATE}" "${SITE}/sw.js" @ONLY)
