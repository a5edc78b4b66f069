# The demo signer: a certificate authority and two code-signing certificates
# made with the openssl command-line tool in the build folder when the build
# is configured. None of it is ever committed; a fresh build folder gets new
# keys. The demo loader is signed with "Kavex Loader Signing" (an accepted
# signer name); "Kavex Other Signer" chains to the same authority but is not
# accepted, which the loader tests need.
#
# Sets KAVEX_DEMO_ANCHOR (the authority's certificate), KAVEX_DEMO_SIGNER_KEY,
# KAVEX_DEMO_SIGNER_CERT, KAVEX_OTHER_SIGNER_KEY and KAVEX_OTHER_SIGNER_CERT.
# The settings use the anchor as the build's trust anchor unless the operator
# names their own in KAVEX_TRUST_ANCHORS.
find_program(KAVEX_OPENSSL openssl REQUIRED)

set(KAVEX_DEMO_SIGNER_DIR ${PROJECT_BINARY_DIR}/demo-signer)
set(KAVEX_DEMO_ANCHOR ${KAVEX_DEMO_SIGNER_DIR}/demo-anchor.pem)
set(KAVEX_DEMO_SIGNER_KEY ${KAVEX_DEMO_SIGNER_DIR}/demo-signer.key)
set(KAVEX_DEMO_SIGNER_CERT ${KAVEX_DEMO_SIGNER_DIR}/demo-signer.pem)
set(KAVEX_OTHER_SIGNER_KEY ${KAVEX_DEMO_SIGNER_DIR}/other-signer.key)
set(KAVEX_OTHER_SIGNER_CERT ${KAVEX_DEMO_SIGNER_DIR}/other-signer.pem)

function(kavex_demo_openssl)
  execute_process(COMMAND ${KAVEX_OPENSSL} ${ARGN}
                  WORKING_DIRECTORY ${KAVEX_DEMO_SIGNER_DIR}
                  RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "openssl ${ARGN} failed: ${error}")
  endif()
endfunction()

function(kavex_demo_certificate key cert common_name)
  if(EXISTS ${cert})
    return()
  endif()
  kavex_demo_openssl(req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
                     -keyout ${key} -out ${cert}.csr -subj "/CN=${common_name}")
  kavex_demo_openssl(x509 -req -in ${cert}.csr -CA ${KAVEX_DEMO_ANCHOR} -CAkey demo-anchor.key
                     -CAcreateserial -days 3650 -sha256 -extfile signer.ext -out ${cert})
  file(REMOVE ${cert}.csr)
endfunction()

file(MAKE_DIRECTORY ${KAVEX_DEMO_SIGNER_DIR})
if(NOT EXISTS ${KAVEX_DEMO_ANCHOR})
  kavex_demo_openssl(req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
                     -keyout demo-anchor.key -out ${KAVEX_DEMO_ANCHOR} -days 3650 -sha256
                     -subj "/CN=Kavex Demo Root"
                     -addext "basicConstraints=critical,CA:TRUE"
                     -addext "keyUsage=critical,keyCertSign,cRLSign")
  # Certificates of an earlier authority would no longer chain.
  file(REMOVE ${KAVEX_DEMO_SIGNER_CERT} ${KAVEX_OTHER_SIGNER_CERT})
endif()
file(WRITE ${KAVEX_DEMO_SIGNER_DIR}/signer.ext
     "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
kavex_demo_certificate(${KAVEX_DEMO_SIGNER_KEY} ${KAVEX_DEMO_SIGNER_CERT} "Kavex Loader Signing")
kavex_demo_certificate(${KAVEX_OTHER_SIGNER_KEY} ${KAVEX_OTHER_SIGNER_CERT} "Kavex Other Signer")
