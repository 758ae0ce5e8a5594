local a, b, c, t = 1, 2, 3, {}
local l = c * {nil + t.k}
for i = 1, 's' or b do do while ({}) do local l = function(p) return b + false ~= {(a)} end x = not false <= y or ('s') end local function h(q) x = c > x >= f(a) ~= a * 0 or y + function(p) return a end return false end for i = 1, nil do x = function(p) return g(0 or nil, g(b, x)) end end end end
while {} .. {y, 0} or g(false .. 's', y and 's' and f(a) and nil and 1) do y = g(1 * 0, a and false and nil and a and c and a) do local l = {function(p) return not x end} y = g(nil or b, (1)) repeat y = not 's' or ('s') until true end end
y = ('s')
while function(p) return not nil or f(a) or nil or nil or true end do for k, v in pairs(t) do do local l = not (a) .. function(p) return {} end end local l = false if not {t.k} then do break end else x = not c or t.k or c or true or false or x >= false or f(a) and 1 and x and not g(x, f(a)) and g(not 0, true or (a)) and {'s'} ~= b or a or a or a or nil and (b or 's') local l = not g(false, b .. b) y = 's' end end for k, v in pairs(t) do local l = g(y .. x, (a)) or y > a or {b, false} end end
do x = (f(a)) x = {not not a} repeat for k, v in pairs(t) do local l = (c .. 's' <= false) end until function(p) return c .. a end or nil end
