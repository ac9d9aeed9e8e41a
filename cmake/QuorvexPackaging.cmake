# `cpack -G DEB` in a build folder makes quorvex_<version>-1_<arch>.deb:
# /usr/bin/quorvex, stripped, and its manual page. The libraries it needs
# are read from the binary by dpkg-shlibdeps, so the package's Depends
# follows whatever libav the build linked; mkvmerge is needed only for
# re-timing, hence a recommendation.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "quorvex developers")
set(CPACK_PACKAGE_CONTACT "quorvex developers <dev@quorvex.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "remux video and audio into Matroska without re-encoding")
set(CPACK_PACKAGE_DESCRIPTION
"quorvex moves the video and audio streams of a media file (.ts, .m2ts,
.vob, .evo, .avi, .wmv, .mkv, or a Blu-ray or DVD title from its folder)
into a Matroska file, or splits them into raw stream files, without
re-encoding anything. It re-times Matroska video to 23.976, 25 or 29.970
frames per second with mkvmerge. A failed or interrupted run leaves no
file behind and never touches an earlier one.")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS mkvtoolnix)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
