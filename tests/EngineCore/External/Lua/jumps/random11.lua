local a, b, c, t = 1, 2, 3, {}
local function h(q) for k, v in pairs(t) do do x = function(p) return (true) or not false or function(p) return 's' end or b or a or a or x or x or false or nil end end repeat y = (nil) * (a) or b do break end until ((0)) or y for i = 1, a do x = a local l = g(1 + y < 0, (t.k)) x = nil end end for k, v in pairs(t) do local function h(q) local l = 0 and not a + c and (c) and y and false return (b) + a > 1 end end return function(p) return false end end
for k, v in pairs(t) do y = c while (0) or b or y or t.k or g((a), false) <= true or (y) or x do x = 0 for k, v in pairs(t) do x = y end repeat y = c local l = {y, a} or 's' or b do break end until b end local l = {t.k, nil and g(f(a), a) and not false and g(false, a)} end
do local l = b end
while {function(p) return b or true end} do x = ((nil) > function(p) return y end) x = 1 or function(p) return 1 <= 's' end or g(x <= x, {}) or nil or not (a) + b or g(0, 's') * {(a), (a)} do repeat x = not 's' * a * nil until f(a) while c do do break end end end end
local l = {}
