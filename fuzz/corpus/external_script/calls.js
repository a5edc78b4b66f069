getGsName("S1 Dragon"); consoleMsg('hello')
window.external.ismc()
consoleMsg() // none
consoleMsg(42, true, null, undefined, -1.5e3, "\u4e2d\n")
