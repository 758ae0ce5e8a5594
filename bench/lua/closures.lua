-- Closures: made in a loop, called with shared and private upvalues.
local function counter(start)
  local c = start
  return function(step) c = c + step return c end
end
local total = 0
for i = 1, 1500000 do
  local f = counter(i)
  total = total + f(1) + f(2) - 2 * i
end
local adders = {}
for i = 1, 100 do adders[i] = counter(0) end
for j = 1, 60000 do
  for i = 1, 100 do adders[i](1) end
end
local shared = 0
local function bump() shared = shared + 1 end
for i = 1, 6000000 do bump() end
print("closures", total, adders[1](0), shared)
