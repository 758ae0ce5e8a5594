-- the string functions and numbers as a script sees them
local s = "Orc grunt: hp=100, mana=12.5"
for k, v in string.gfind(s, "(%a+)=([%d%.]+)") do print(k, v, v * 2) end
print(string.gsub(s, "%f[%a]%a+", "X"))
print(string.find(s, "(%d+)"), string.sub(s, 1, 3), string.len(s), string.byte(s), string.char(79, 75))
print(string.rep("ab", 3), 0.1, 1 / 3, 31415926, 1e30, -0)
print(string.gsub("x(a(b)c)y", "%b()", "[]"))
