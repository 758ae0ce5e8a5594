local a, b, c, t = 1, 2, 3, {}
repeat do break end x = x until 's' or nil
for k, v in pairs(t) do for k, v in pairs(t) do if g(x, function(p) return 0 end * y) then x = g(a, (x or false)) end local function h(q) local l = g(c, c) * t.k and {false or x, {y, true}} and x or 1 or a and g(y, 0) < g(c, 's') and a and f(a) or {} or c <= false and g(b, (a)) return b end local function h(q) local l = true local l = (c) local l = ({not 's'}) return false == 0 or nil or b or b end end if function(p) return t.k and t.k and b and t.k and nil and false and 0 end then for k, v in pairs(t) do x = nil end local l = t.k end end
do repeat local function h(q) y = true ~= 1 or 's' or x return false end while {y} do do break end end until {{(x)}, g(x .. 0, t.k or t.k)} end
