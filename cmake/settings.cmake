# Build settings: every host and name the program is built for. Each is a cache
# variable so a packager can point the client at another station with -D...=value.
# VELMO_LOOPBACK switches the defaults to loopback for the test suite and the
# offline demo; explicitly given values still win.
option(VELMO_LOOPBACK "Point every host at loopback (tests, offline demo)" OFF)

if(VELMO_LOOPBACK)
  set(_irc_host "localhost")
  set(_community_domain "localhost")
  set(_community_host "localhost")
  set(_radio_host "localhost")
  set(_listener_host "localhost")
  set(_stream_host "localhost")
  set(_stream_fallback_host "127.0.0.1")
  set(_web_port "18443")
else()
  set(_irc_host "irc.velmochat.de")
  set(_community_domain "velmochat.de")
  set(_community_host "www.velmochat.de")
  set(_radio_host "radio.velmochat.de")
  set(_listener_host "radio.velmochat.de")
  set(_stream_host "stream.velmochat.de")
  set(_stream_fallback_host "stream2.velmochat.de")
  set(_web_port "443")
endif()

set(VELMO_VERSION "0.3.26" CACHE STRING "Program version (user agent, CTCP VERSION, update comparison)")
set(VELMO_APP_ID "de.velmochat.client" CACHE STRING "Reverse-domain application identifier")
set(VELMO_IRC_HOST "${_irc_host}" CACHE STRING "IRC host of the radio chat")
set(VELMO_COMMUNITY_DOMAIN "${_community_domain}" CACHE STRING "Community domain (its subdomains are admitted by the page's CSP)")
set(VELMO_COMMUNITY_HOST "${_community_host}" CACHE STRING "Community web host (emote catalogue and pictures)")
set(VELMO_RADIO_HOST "${_radio_host}" CACHE STRING "Radio web host (greeting box, release listing)")
set(VELMO_LISTENER_API_HOST "${_listener_host}" CACHE STRING "Host of the radio's listener API")
set(VELMO_STREAM_HOST "${_stream_host}" CACHE STRING "Primary HLS stream host")
set(VELMO_STREAM_FALLBACK_HOST "${_stream_fallback_host}" CACHE STRING "Fallback HLS stream host")
set(VELMO_WEB_PORT "${_web_port}" CACHE STRING "HTTPS port of the web hosts (443 outside tests)")
set(VELMO_SITE_NAME "VelmoChat.de" CACHE STRING "Community web site's name (CTCP VERSION, greeting dialog)")
set(VELMO_STATION_NAME "Velmo Radio" CACHE STRING "Station's display name")
set(VELMO_UPDATE_PATH "/pendixproject/velmochat" CACHE STRING "Path of the release listing on the radio web host")
set(VELMO_INSTALLER_SUFFIX "-x86_64.run" CACHE STRING "File-name suffix of this system's installer")
# A loopback build (tests, offline demo) trusts installers signed with a key made
# here in its build folder: never committed, never known outside that folder.
# A release build signs its installer with the key file given here and trusts
# that key's public half.
set(VELMO_SIGNING_KEY "" CACHE FILEPATH "Ed25519 private key (PEM) that signs the installer; never committed")
set(_update_key "")
set(VELMO_INSTALLER_SIGNING_KEY "${VELMO_SIGNING_KEY}")
set(_key_dir "${CMAKE_BINARY_DIR}/update-key")
if(VELMO_LOOPBACK AND NOT VELMO_SIGNING_KEY)
  if(NOT EXISTS "${_key_dir}/private.pem")
    file(MAKE_DIRECTORY "${_key_dir}")
    execute_process(COMMAND openssl genpkey -algorithm ed25519 -out "${_key_dir}/private.pem"
                    RESULT_VARIABLE _key_made OUTPUT_QUIET ERROR_QUIET)
  endif()
  set(VELMO_INSTALLER_SIGNING_KEY "${_key_dir}/private.pem")
endif()
if(VELMO_INSTALLER_SIGNING_KEY)
  file(MAKE_DIRECTORY "${_key_dir}")
  execute_process(COMMAND openssl pkey -in "${VELMO_INSTALLER_SIGNING_KEY}" -pubout -outform DER
                          -out "${_key_dir}/public.der"
                  RESULT_VARIABLE _key_read OUTPUT_QUIET ERROR_QUIET)
  if(_key_read EQUAL 0)
    # The raw key is the last 32 bytes of its DER form.
    file(READ "${_key_dir}/public.der" _key_der HEX)
    string(LENGTH "${_key_der}" _key_length)
    math(EXPR _key_start "${_key_length} - 64")
    string(SUBSTRING "${_key_der}" ${_key_start} 64 _update_key)
  endif()
endif()
set(VELMO_UPDATE_PUBLIC_KEY "${_update_key}" CACHE STRING "Ed25519 public key (64 hex digits) that signs installers; empty refuses every installer")

# The offline demo (make demo) trusts the authority its local services make,
# kept in this folder; no other build trusts anything but the system's store.
set(VELMO_DEMO_TRUST_DIR "" CACHE PATH "Folder of the offline demo's CA and server certificate (make demo only)")
if(VELMO_DEMO_TRUST_DIR AND NOT VELMO_LOOPBACK)
  message(FATAL_ERROR "VELMO_DEMO_TRUST_DIR is for the loopback demo build only")
endif()
