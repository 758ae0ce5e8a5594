-- string.gsub with captures: replacement strings with %1 and a function, and plain finds.
local line = "name=orc hp=120 speed=3.5 team=red, name=elf hp=80 speed=4.5 team=blue"
local total = 0
for i = 1, 300000 do
  local swapped = string.gsub(line, "(%w+)=(%w+)", "%2:%1")
  local n = 0
  string.gsub(line, "hp=(%d+)", function(v) n = n + tonumber(v) end)
  local s, e = string.find(line, "team=(%a+)", 20)
  total = total + string.len(swapped) + n + e
end
print("gsub", total)
