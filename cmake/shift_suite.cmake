# Writes a copy of the suite whose scenarios and checks stand elsewhere: each scenario moved down
# by one more line than the one before it, and its declaration and every check line moved right
# by a comment. Run with -DIN=<suite source> -DOUT=<copy>.
file(READ "${IN}" text)
set(moved "")
set(shift "")
string(FIND "${text}" "\nPFR_INTEGRATION_TEST(" at)
while(NOT at EQUAL -1)
  string(SUBSTRING "${text}" 0 ${at} before)
  math(EXPR rest_start "${at} + 1")
  string(SUBSTRING "${text}" ${rest_start} -1 text)
  string(APPEND shift "// moved\n")
  string(APPEND moved "${before}\n${shift}/* moved */ ")
  string(FIND "${text}" "\nPFR_INTEGRATION_TEST(" at)
endwhile()
string(APPEND moved "${text}")
string(REPLACE "\n    PFR_" "\n    /**/ PFR_" moved "${moved}")
file(WRITE "${OUT}" "${moved}")
