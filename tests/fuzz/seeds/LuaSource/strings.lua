local s = "key = value; other=thing"
local out = {}
for k, v in string.gfind(s, "(%w+)%s*=%s*(%w+)") do out[k] = v end
local r, n = string.gsub(s, "%f[%a]%a+", function(w) return string.rep(w, 2) end)
return string.find(s, "()=()"), string.sub(r, 2, -3), n, string.byte(s, 3), string.char(72, 105), string.len(s)
