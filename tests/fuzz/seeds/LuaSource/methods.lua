local Orc = {hp = 100, name = "orc"}
Orc.__index = Orc
function Orc:hit(n) self.hp = self.hp - n return self end
function Orc.new(name) return setmetatable({name = name}, Orc) end
local o = Orc.new("grunt"):hit(30):hit(12.5)
local r = {}
for a, b, c in next, {x = 1} do r[a] = b end
return o.hp, o.name, r.x, -o.hp, o.hp / 4
