tell application "tovaCAP" to activate
