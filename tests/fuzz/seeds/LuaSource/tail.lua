local function f(n, acc) if n == 0 then return acc end return f(n - 1, acc + n) end
local function g(...) return f(10, 0), arg.n end
local x, y = g(1, nil, 3)
local t = {g(), g()}
return x + y, t[3]
