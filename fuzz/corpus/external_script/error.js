consoleMsg("unterminated)
