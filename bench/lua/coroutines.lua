-- Coroutine switching: a producer yields values to a consumer, and a wrapped generator.
local function producer(n)
  return coroutine.create(function()
    for i = 1, n do coroutine.yield(i) end
    return 0
  end)
end
local sum = 0
for round = 1, 100 do
  local co = producer(50000)
  while true do
    local ok, v = coroutine.resume(co)
    if v == 0 then break end
    sum = sum + v / 50000
  end
end
local gen = coroutine.wrap(function()
  local i = 0
  while true do i = i + 1 coroutine.yield(i) end
end)
for i = 1, 5000000 do sum = sum + gen() / 5000000 end
print("coroutines", sum)
