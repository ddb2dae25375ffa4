-- wrk's request for the rate service benchmark (scripts/bench-divisas.sh):
-- the calculator's own ConversionRate call, euros to dollars, whose body
-- conversion-rate.xml beside this script holds byte for byte as the
-- calculator's SOAP client writes it, on keep-alive connections.
local folder = debug.getinfo(1, "S").source:match("^@(.*/)") or "./"
local file = assert(io.open(folder .. "conversion-rate.xml", "rb"))
wrk.method = "POST"
wrk.path = "/CurrencyConvertor.asmx"
wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
wrk.headers["SOAPAction"] = '"http://www.webserviceX.NET/ConversionRate"'
wrk.headers["Accept-Encoding"] = "identity"
wrk.body = file:read("*a")
file:close()
