# What the build and its tests need from the system. Each check fails configuration with a message
# naming the Debian package (scripts/install-deps.sh installs them all): a build never skips a part
# because something is missing, so a green run means every test ran.

# A JDK of at least 17 with its JNI headers (openjdk-17-jdk-headless).
macro(zarp_require_jdk)
  find_package(Java 17 COMPONENTS Development Runtime)
  find_package(JNI COMPONENTS JVM)  # headers only; headless JDKs have no AWT library
  if(NOT Java_FOUND OR NOT JNI_FOUND)
    message(FATAL_ERROR "No JDK 17 with JNI headers found: install the Debian package openjdk-17-jdk-headless "
                        "(scripts/install-deps.sh), or point JAVA_HOME at a JDK.")
  endif()
endmacro()

# The JUnit 5 console launcher that runs the JVM tests (junit5). ANIMHOST_JUNIT_JAR may point
# elsewhere; a path that does not exist fails.
macro(zarp_require_junit)
  find_file(ANIMHOST_JUNIT_JAR junit-platform-console-standalone.jar PATHS /usr/share/java NO_DEFAULT_PATH
    DOC "JUnit 5 console launcher (Debian package junit5)")
  if(NOT EXISTS "${ANIMHOST_JUNIT_JAR}")
    message(FATAL_ERROR "JUnit 5 console launcher not found (ANIMHOST_JUNIT_JAR=${ANIMHOST_JUNIT_JAR}): "
                        "install the Debian package junit5 (scripts/install-deps.sh).")
  endif()
endmacro()

# The faces the host's text tests, fuzzers and benchmarks draw with: IPA Gothic for the default
# font and Japanese text (fonts-ipafont-gothic), Liberation for the device fonts (fonts-liberation).
macro(zarp_require_host_fonts)
  find_file(ZARP_FONT_IPA_GOTHIC ipag.ttf PATHS /usr/share/fonts PATH_SUFFIXES opentype/ipafont-gothic
    truetype/ipafont-gothic NO_DEFAULT_PATH DOC "IPA Gothic (Debian package fonts-ipafont-gothic)")
  if(NOT EXISTS "${ZARP_FONT_IPA_GOTHIC}")
    message(FATAL_ERROR "IPA Gothic (ipag.ttf) not found: install the Debian package fonts-ipafont-gothic "
                        "(scripts/install-deps.sh).")
  endif()
  find_file(ZARP_FONT_LIBERATION_SANS LiberationSans-Regular.ttf PATHS /usr/share/fonts
    PATH_SUFFIXES truetype/liberation truetype/liberation2 NO_DEFAULT_PATH
    DOC "Liberation Sans (Debian package fonts-liberation)")
  if(NOT EXISTS "${ZARP_FONT_LIBERATION_SANS}")
    message(FATAL_ERROR "Liberation Sans (LiberationSans-Regular.ttf) not found: install the Debian package "
                        "fonts-liberation (scripts/install-deps.sh).")
  endif()
endmacro()

# FreeHEP's SWF writer and the FreeHEP jars it needs, which record the Java2D scenes that the movie
# tests play (libfreehep-graphicsio-swf-java). Sets ZARP_FREEHEP_JARS.
macro(zarp_require_freehep)
  set(ZARP_FREEHEP_JARS)
  foreach(name freehep-graphicsio-swf freehep-graphicsio freehep-graphicsbase freehep-graphics2d freehep-io
               freehep-util)
    find_jar(ZARP_JAR_${name} NAMES ${name} PATHS /usr/share/java)
    if(NOT ZARP_JAR_${name})
      message(FATAL_ERROR "${name}.jar not found: install the Debian package libfreehep-graphicsio-swf-java "
                          "(scripts/install-deps.sh).")
    endif()
    list(APPEND ZARP_FREEHEP_JARS ${ZARP_JAR_${name}})
  endforeach()
endmacro()
