# Writes the manifest of a package folder: one line "<sha-256>  <file name>"
# per package file, which the loader checks a file against before loading it.
#   cmake -DMANIFEST=<folder>/packages.sha256 "-DFILES=<file>|<file>|..." -P PackageManifest.cmake
if(NOT MANIFEST OR NOT FILES)
  message(FATAL_ERROR "PackageManifest.cmake needs MANIFEST and FILES")
endif()
string(REPLACE "|" ";" files "${FILES}")
list(SORT files)
set(text "# Checksums of the module packages of this folder, written by the build.\n")
foreach(f IN LISTS files)
  file(SHA256 "${f}" sum)
  get_filename_component(name "${f}" NAME)
  string(APPEND text "${sum}  ${name}\n")
endforeach()
# Written under another name and renamed, so that the loader never reads half a manifest.
file(WRITE "${MANIFEST}.part" "${text}")
file(RENAME "${MANIFEST}.part" "${MANIFEST}")
