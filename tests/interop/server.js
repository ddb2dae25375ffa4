// A currency-conversion service on 127.0.0.1 built on the npm package "soap",
// a SOAP stack written independently of our client. It listens on a port the
// system chooses, prints that port on a line of its own, and ends when its
// standard input closes, so it never outlives the test that started it.
'use strict';

const fs = require('fs');
const http = require('http');
const path = require('path');
const soap = require('soap');

const rates = { USD: 1.0839, GBP: 0.8512, JPY: 161.42 };

const service = {
  CurrencyConvertor: {
    CurrencyConvertorSoap: {
      ConversionRate(args) {
        const rate = args.FromCurrency === 'EUR' ? rates[args.ToCurrency] : undefined;
        if (rate === undefined) {
          throw {
            Fault: {
              faultcode: 'soap:Client',
              faultstring: `Sin cambio de ${args.FromCurrency} a ${args.ToCurrency}`,
              statusCode: 500,
            },
          };
        }
        return { ConversionRateResult: rate };
      },
    },
  },
};

// The contract that the rate service itself serves, read from its folder.
const wsdl = fs.readFileSync(
  path.join(__dirname, '..', '..', 'divisas', 'CurrencyConvertor.wsdl'), 'utf8');
const server = http.createServer((request, response) => {
  response.statusCode = 404;
  response.end();
});

server.listen(0, '127.0.0.1', () => {
  soap.listen(server, '/CurrencyConvertor.asmx', service, wsdl, () => {
    process.stdout.write(`${server.address().port}\n`);
  });
});

process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
