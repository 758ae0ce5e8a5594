local function counter(start)
  local n = start
  return function(step) n = n + (step or 1) return n end
end
local c = counter(10)
local t = {c(), c(2), c(0.5), n = 3, ["k"] = "v"}
local function sum(...) local s = 0 for i = 1, arg.n do s = s + arg[i] end return s end
return sum(unpack(t)), t.k
